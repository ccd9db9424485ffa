// Loads the window library beside the program, else where an installed
// tree keeps it, else where the build put it. Its SDL2 and Xlib come with
// it; the program itself links neither.
#include <dlfcn.h>

#include <string>

#include "platform/host/vpc_files.h"
#include "platform/window/vpc_window.h"

namespace {

constexpr const char* library_name = "libvpc_window.so";

} // namespace

const VpcWindowEntries* vpc_window_load(std::string* why)
{
    std::string path = vpc_installed_path(library_name);
    if (path.empty())
        path = vpc_installed_path((std::string(VPC_WINDOW_INSTALLED) + "/" + library_name).c_str());
    if (path.empty())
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
