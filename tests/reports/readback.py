# Reads a saved workbook with openpyxl and prints every non-empty cell of its first sheet as
# "A1<TAB>kind<TAB>value<TAB>number format", one per line (kind: n number, s text, f formula, d a
# number shown as a date, given as its serial day number).
import datetime
import sys
import warnings

import openpyxl
from openpyxl.utils.datetime import to_excel

warnings.simplefilter("error")  # a workbook openpyxl only reads with a warning is a fault
book = openpyxl.load_workbook(sys.argv[1])
sheet = book.worksheets[0]
print("SHEET\t" + sheet.title)
for row in sheet.iter_rows():
    for cell in row:
        if cell.value is None:
            continue
        value = cell.value
        if isinstance(value, str) and value.startswith("="):
            kind = "f"
        elif isinstance(value, (datetime.datetime, datetime.date, datetime.time)):
            kind = "d"
            value = repr(float(to_excel(value)))
        elif isinstance(value, (int, float)) and not isinstance(value, bool):
            kind = "n"
            value = repr(float(value))
        else:
            kind = "s"
            value = str(value).replace("\n", "\\n").replace("\t", "\\t")
        print("%s\t%s\t%s\t%s" % (cell.coordinate, kind, value, cell.number_format))
