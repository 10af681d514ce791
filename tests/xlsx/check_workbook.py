"""Reads a workbook with openpyxl and checks the package structure; prints one line per non-empty
cell ("sheet<TAB>A1<TAB>type<TAB>value"), merges and hidden rows/columns, for the C++ tests to compare."""
import sys
import zipfile
import posixpath
import xml.etree.ElementTree as ET

import openpyxl

path = sys.argv[1]
z = zipfile.ZipFile(path)
names = set(z.namelist())
ct = ET.fromstring(z.read("[Content_Types].xml"))
ns = "{http://schemas.openxmlformats.org/package/2006/content-types}"
defaults = {d.get("Extension").lower() for d in ct.findall(ns + "Default")}
overrides = {o.get("PartName").lstrip("/") for o in ct.findall(ns + "Override")}
for o in overrides:
    if o not in names:
        sys.exit("content type for missing part " + o)
for n in names:
    if n.endswith("/"):
        continue
    if n not in overrides and n.rsplit(".", 1)[-1].lower() not in defaults:
        sys.exit("part without content type " + n)
    if "_rels/" in n and n.endswith(".rels"):
        base = posixpath.dirname(posixpath.dirname(n))
        rels = ET.fromstring(z.read(n))
        for r in rels:
            if r.get("TargetMode") == "External":
                continue
            t = r.get("Target")
            full = t.lstrip("/") if t.startswith("/") else posixpath.normpath(posixpath.join(base, t))
            if full not in names:
                sys.exit("relationship %s of %s points to missing %s" % (r.get("Id"), n, full))

wb = openpyxl.load_workbook(path)
out = []
for ws in wb.worksheets:
    for row in ws.iter_rows():
        for c in row:
            v = c.value
            if v is None:
                continue
            if isinstance(v, bool):
                kind, text = "b", "1" if v else "0"
            elif isinstance(v, (int, float)):
                kind, text = "n", repr(float(v))
            elif hasattr(v, "year"):
                kind, text = "d", v.isoformat()
            elif isinstance(v, str) and v.startswith("="):
                kind, text = "f", v[1:]
            else:
                kind, text = "s", str(v)
            out.append("%s\t%s\t%s\t%s" % (ws.title, c.coordinate, kind, text.replace("\n", "\\n")))
    for m in sorted(str(r) for r in ws.merged_cells.ranges):
        out.append("%s\tmerge\t%s" % (ws.title, m))
    for ch in ws._charts:
        refs = ";".join(sr.val.numRef.f for sr in ch.series)
        out.append("%s\tchart\t%d\t%s" % (ws.title, ch.anchor._from.row, refs))
    for k, d in sorted(ws.row_dimensions.items()):
        if d.hidden:
            out.append("%s\thidden-row\t%d" % (ws.title, k))
    for k, d in sorted(ws.column_dimensions.items()):
        if d.hidden:
            out.append("%s\thidden-col\t%s" % (ws.title, k))
print("\n".join(out))
