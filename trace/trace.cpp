#include "trace/trace.h"

// Placeholders until the tracing renderer lands: the cleared frame stays.
void trace_setup() {}
void trace_render() {}
