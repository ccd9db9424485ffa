// batchview: a moment of either viewer as a poster or a zoom movie.
#include "batch/batch_main.h"
#include "programs/viewers.h"

int main(int argc, char** argv) { return batch_main(argc, argv, viewer_programs); }
