/*
 * Finds the GUID of the service that this library exports, and rewrites a short date format so its
 * year has four digits. GetServiceGUID locates the module that holds its own code and opens it
 * again. It then calls the module's exported GetServiceList and returns the first entry of that
 * list.
 */
#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>

#include "outside/console/ConsoleIntf.h"
#include "outside/rtl/SysUtils.h"
#include "plugin/RepRedoRade_Hub.h"

namespace hub {

std::string GetServiceGUID() {
    Dl_info info{};
    // dladdr on this function's own address gives the file of the module that contains it.
    if (dladdr(reinterpret_cast<void*>(&GetServiceGUID), &info) == 0 || info.dli_fname == nullptr)
        throw EAssertionFailed("GetServiceGUID: the module of the library is not found");
    // The main program is opened by a null name; a shared library by its path.
    std::error_code ec;
    // The error_code form does not throw. On error it yields false, and the module is then opened
    // by its path.
    bool isMainProgram = std::filesystem::equivalent("/proc/self/exe", info.dli_fname, ec);
    // Opening an already loaded module only raises its reference count, and the dlclose calls
    // below balance it.
    void* module = dlopen(isMainProgram ? nullptr : info.dli_fname, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        throw EAssertionFailed(std::string("GetServiceGUID: cannot load \"") + info.dli_fname + "\"");
    auto getServiceList = reinterpret_cast<console::TGetServiceList>(dlsym(module, "GetServiceList"));
    if (getServiceList == nullptr) {
        dlclose(module);
        throw EAssertionFailed("GetServiceGUID: @GetServiceList = nil!!!");
    }
    const char* const* list = getServiceList();
    // Empty when the list or its first entry is null.
    std::string id = list && list[0] ? list[0] : "";
    dlclose(module);
    return id;
}

// Upper-cases the format and widens the first run of Y to YYYY, so "dd.mm.yy" gives "DD.MM.YYYY".
// A format without Y gets the separator and YYYY appended, so "dd.mm" with '.' gives "DD.MM.YYYY".
std::string RewriteShortDateFormat(const std::string& format, char dateSeparator) {
    std::string result = AnsiUpperCase(format);
    size_t first = result.find('Y');
    if (first == std::string::npos)
        return result + dateSeparator + "YYYY";
    size_t last = first;
    while (last < result.size() && result[last] == 'Y')
        ++last;
    return result.substr(0, first) + "YYYY" + result.substr(last);
}

} // namespace hub
