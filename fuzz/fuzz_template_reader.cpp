// Fuzzes the template reader: any bytes either read as a workbook or fail with an Exception;
// a workbook that reads is also written back and read again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "outside/rtl/SysUtils.h"
#include "outside/xlsx/Workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace hub::xlsx;
    try {
        auto book = TWorkbook::FromBytes(std::string(reinterpret_cast<const char *>(data), size), "fuzz");
        for (int i = 0; i < book->SheetCount(); ++i) {
            TWorksheet &s = book->Sheet(i);
            s.Dimension();
            if (s.RowCount() > 0)
                s.Range("A1").EntireColumn().AutoFit();
        }
        std::string out = "/tmp/fuzz_template_reader_" + std::to_string(getpid()) + ".xlsx";
        book->Save(out, TSaveOptions{});
        TWorkbook::Open(out);
        std::remove(out.c_str());
    } catch (const hub::Exception &) {
    }
    return 0;
}
