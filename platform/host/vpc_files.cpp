// The installed tree is found from the program's own place, so that a copy
// installed under any prefix finds its maps and window without a setting.
#include "platform/host/vpc_files.h"

#include <unistd.h>

#include <climits>
#include <string>

#include "platform/vpc.h"

std::string vpc_installed_path(const char* relative)
{
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return "";
    std::string path(exe, size_t(n));
    path.erase(path.rfind('/') + 1);
    path += relative;
    return access(path.c_str(), F_OK) == 0 ? path : "";
}

const char* vpc_maps_folder()
{
    static const std::string folder = [] {
        std::string installed = vpc_installed_path(VPC_MAPS_INSTALLED);
        return installed.empty() ? std::string(VPC_MAPS_BUILT) : installed;
    }();
    return folder.c_str();
}
