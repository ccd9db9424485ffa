// Loads the window library beside the program, else where the build put it.
// Its SDL2 and Xlib come with it; the program itself links neither.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "platform/window/vpc_window.h"

namespace {

constexpr const char* library_name = "libvpc_window.so";

std::string beside_program()
{
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "";
    std::string exe(path, size_t(n));
    size_t slash = exe.rfind('/');
    return slash == std::string::npos ? "" : exe.substr(0, slash + 1) + library_name;
}

} // namespace

const VpcWindowEntries* vpc_window_load(std::string* why)
{
    std::string path = beside_program();
    if (path.empty() || access(path.c_str(), F_OK) != 0)
        path = VPC_WINDOW_LIBRARY;
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* error = dlerror();
        *why = error ? error : path + ": cannot be loaded";
        return nullptr;
    }
    auto* entries = static_cast<const VpcWindowEntries*>(dlsym(library, "vpc_window_entries"));
    if (!entries)
        *why = path + ": no window entries in it";
    return entries;
}
