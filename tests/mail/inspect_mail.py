#!/usr/bin/python3
"""Prints what a mail client sees in a message file: decoded headers, the text, the attachments,
the entries of a zip attachment and the sheets of every workbook (read with openpyxl)."""
import email
import email.header
import email.policy
import io
import sys
import zipfile

import openpyxl


def workbook_lines(name, data):
    try:
        book = openpyxl.load_workbook(io.BytesIO(data), read_only=True)
    except Exception as e:  # a stand-in file of a test, or a broken workbook
        print("unreadable\t%s\t%s" % (name, type(e).__name__))
        return
    for ws in book.worksheets:
        print("sheet\t%s\t%s\t%d" % (name, ws.title, ws.max_row or 0))


def main():
    with open(sys.argv[1], "rb") as f:
        msg = email.message_from_binary_file(f, policy=email.policy.default)
    for name in ("From", "To", "Cc", "Subject", "Organization", "X-Mailer"):
        if msg[name] is not None:
            print("header\t%s\t%s" % (name, str(msg[name])))
    for part in msg.walk():
        if part.is_multipart():
            continue
        filename = part.get_filename()
        if filename is None:
            print("text\t%s" % part.get_content().replace("\r", "\\r").replace("\n", "\\n"))
            continue
        data = part.get_payload(decode=True)
        print("attachment\t%s\t%s" % (filename, part.get_content_type()))
        if filename.lower().endswith(".zip"):
            with zipfile.ZipFile(io.BytesIO(data)) as z:
                for entry in z.namelist():
                    print("zip\t%s" % entry)
                    if entry.lower().endswith((".xlsx", ".xlsm")):
                        workbook_lines(entry, z.read(entry))
        elif filename.lower().endswith((".xlsx", ".xlsm")):
            workbook_lines(filename, data)


if __name__ == "__main__":
    main()
