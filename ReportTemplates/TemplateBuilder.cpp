// hubtemplate: builds the template workbook from its readable sheet sources.
//   hubtemplate OUTPUT.xlsx SHEET.txt...
#include <cstdio>
#include <string>
#include <vector>

#include "ReportTemplates/TemplateSource.h"
#include "outside/rtl/SysUtils.h"

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: hubtemplate OUTPUT.xlsx SHEET.txt...\n");
        return 2;
    }
    try {
        std::vector<std::string> sources(argv + 2, argv + argc);
        auto book = hub::templates::BuildTemplateWorkbook(sources);
        book->SaveAs(argv[1], 6);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "hubtemplate: %s\n", e.what());
        return 1;
    }
    return 0;
}
