#include "outside/xlsx/Workbook.h"
#include "outside/rtl/SysUtils.h"
namespace hub::xlsx {
Variant TWorkbook::Run(const std::string& macro, const std::vector<Variant>& args) {
    throw Exception("macro \"" + macro + "\" does not exist");
}
}
