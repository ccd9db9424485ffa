// LD_PRELOAD hook that counts heap allocations into a shared 8-byte file
// (ALLOC_COUNT_FILE), so the figure survives however the process ends.
#define _GNU_SOURCE
#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

// Replaces the C allocation functions with versions that add one to a counter in a mapped file and
// then forward to glibc's own entry points, which avoids calling themselves again. The constructor
// maps the counter; until it has, or if it fails, requests are forwarded uncounted. Frees are not
// tracked, so the figure is requests made, not blocks alive.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t n, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);

static volatile uint64_t* counter;

__attribute__((constructor)) static void alloc_count_open(void)
{
    const char* path = getenv("ALLOC_COUNT_FILE");
    if (!path)
        return;
    int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ftruncate(fd, sizeof(uint64_t)) != 0)
        return;
    void* p = mmap(NULL, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // The mapping stays valid after the descriptor is closed.
    close(fd);
    if (p != MAP_FAILED)
        counter = (volatile uint64_t*)p;
}

static void count(void)
{
    // Atomic so that threads lose no increments; relaxed because no other data depends on the
    // order.
    if (counter)
        __atomic_add_fetch(counter, 1, __ATOMIC_RELAXED);
}

void* malloc(size_t size)
{
    count();
    return __libc_malloc(size);
}
void* calloc(size_t n, size_t size)
{
    count();
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size)
{
    count();
    return __libc_realloc(p, size);
}
void* memalign(size_t alignment, size_t size)
{
    count();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size)
{
    count();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size)
{
    count();
    void* p = __libc_memalign(alignment, size);
    if (!p)
        return 12; // ENOMEM
    *out = p;
    return 0;
}
