// The frame writer's queue and thread. Two slots: the render after a frame
// takes longer than writing it, so a third would never fill.
#include "platform/host/vpc_frames.h"

#include <pthread.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/host/vpc_host.h"
#include "platform/host/vpc_png.h"
#include "platform/machine/vpc_internal.h"

namespace {

constexpr int slots = 2;
constexpr size_t writer_stack = size_t(1) << 20;

struct Frame {
    std::string path;
    std::vector<uint8_t> pixels; // grown once to the largest mode
    uint8_t dac[vga_dac_bytes];
    int width, height;
};

struct Queue {
    std::mutex lock;
    std::condition_variable changed;
    Frame frame[slots];
    int head = 0, queued = 0;
    bool tried = false, threaded = false, ready = false;
};
// Never destroyed: the writer thread sleeps on it past every static destructor.
constinit Queue* queue = nullptr;

// The line goes out while the file is still held, so that an end waiting
// for the file never comes between the rename and the line.
void write_frame(const Frame& f)
{
    std::string error;
    vpc_host_file_begin();
    bool ok = vpc_write_png_held(f.path.c_str(), f.pixels.data(), f.width, f.height, f.dac, &error);
    if (ok)
        std::fprintf(stderr, "vpc: frame %s\n", f.path.c_str());
    vpc_host_file_done();
    if (!ok) {
        std::string line = "vpc: cannot write " + f.path + ": " + error;
        vpc_host_end(4, line.c_str());
    }
}

void* writer(void*)
{
    Queue& q = *queue;
    const VpcMode& largest = vpc_largest_mode();
    vpc_png_prepare(largest.width, largest.height); // a failure shows at the frame
    std::unique_lock<std::mutex> hold(q.lock);
    q.ready = true;
    q.changed.notify_all();
    for (;;) {
        q.changed.wait(hold, [&] { return q.queued > 0; });
        const Frame& f = q.frame[q.head];
        hold.unlock();
        write_frame(f);
        hold.lock();
        q.head = (q.head + 1) % slots;
        q.queued--;
        q.changed.notify_all();
    }
}

// Once: without the thread (none can start), frames are written in place.
// Everything the frames need is allocated here, before the processors'
// workers take what an address-space limit leaves.
void start_writer(Queue& q, std::unique_lock<std::mutex>& hold)
{
    q.tried = true;
    const VpcMode& largest = vpc_largest_mode();
    for (Frame& f : q.frame)
        f.pixels.reserve(size_t(largest.width) * size_t(largest.height));
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, writer_stack);
    pthread_t thread;
    q.threaded = pthread_create(&thread, &attr, writer, nullptr) == 0;
    pthread_attr_destroy(&attr);
    if (q.threaded)
        q.changed.wait(hold, [&] { return q.ready; });
    else
        vpc_png_prepare(largest.width, largest.height);
}

} // namespace

void vpc_frames_start()
{
    if (!queue)
        queue = new Queue;
    std::unique_lock<std::mutex> hold(queue->lock);
    if (!queue->tried)
        start_writer(*queue, hold);
}

void vpc_frames_put(const char* path, const uint8_t* pixels, int width, int height,
                    const uint8_t dac[vga_dac_bytes])
{
    vpc_frames_start();
    Queue& q = *queue;
    std::unique_lock<std::mutex> hold(q.lock);
    q.changed.wait(hold, [&] { return q.queued < slots; });
    Frame& f = q.frame[(q.head + q.queued) % slots];
    f.path = path;
    f.pixels.assign(pixels, pixels + size_t(width) * size_t(height));
    std::memcpy(f.dac, dac, sizeof f.dac);
    f.width = width;
    f.height = height;
    if (!q.threaded) {
        write_frame(f);
        return;
    }
    q.queued++;
    q.changed.notify_all();
}

void vpc_frames_finish()
{
    if (!queue)
        return;
    std::unique_lock<std::mutex> hold(queue->lock);
    queue->changed.wait(hold, [] { return queue->queued == 0; });
}
