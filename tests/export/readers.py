# Reads an exported file back with readers no one here wrote, and prints what they read as JSON:
#   readers.py csv FILE     rows of Python's csv module (the first one is the header)
#   readers.py csv-types FILE  each column's type as R's read.csv gives it: "numeric" when every
#                           cell that is not empty reads as a number (empty ones are NA), else
#                           "character"
#   readers.py xlsx FILE    openpyxl: both sheets' cell values (dates as ISO text), the direction
#                           and frozen panes of the first sheet, and which cells are numbers
import csv
import datetime
import json
import re
import sys


def read_csv(path):
    with open(path, newline="", encoding="utf-8-sig") as f:
        raw = open(path, "rb").read(3)
        return {"bom": raw == b"\xef\xbb\xbf", "rows": list(csv.reader(f))}


def cell(value):
    # Excel reads "_xHHHH_" in a text as the character HHHH; openpyxl leaves inline texts as
    # they are in the file, so this does what Excel does.
    if isinstance(value, str):
        return re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), value)
    if isinstance(value, (datetime.datetime, datetime.date)):
        return value.date().isoformat() if isinstance(value, datetime.datetime) else value.isoformat()
    return value


def read_xlsx(path):
    import openpyxl

    book = openpyxl.load_workbook(path, read_only=False)
    sheets = []
    for sheet in book.worksheets:
        sheets.append({
            "title": sheet.title,
            "rightToLeft": bool(sheet.sheet_view.rightToLeft),
            "frozen": sheet.freeze_panes,
            "rows": [[cell(c.value) for c in row] for row in sheet.iter_rows()],
            "types": [[c.data_type for c in row] for row in sheet.iter_rows()],
        })
    return {"sheets": sheets}


def number(text):
    try:
        float(text)
        return True
    except ValueError:
        return False


def read_csv_types(path):
    rows = read_csv(path)["rows"]
    header, body = rows[0], rows[1:]
    types = {}
    for c, name in enumerate(header):
        cells = [row[c] for row in body if c < len(row) and row[c].strip() not in ("", "NA")]
        types[name] = "numeric" if all(number(cell) for cell in cells) else "character"
    return types


kind, path = sys.argv[1], sys.argv[2]
readers = {"csv": read_csv, "csv-types": read_csv_types, "xlsx": read_xlsx}
result = readers[kind](path)
json.dump(result, sys.stdout, ensure_ascii=False)
