#!/usr/bin/python3
"""Reads a workbook back with openpyxl (not with the program's own writer) and
prints one JSON object: per sheet its title, dimensions, the number of cells
holding a value, how many of them are not text in the text format "@", the
formats of its column ranges, the last cell with a value and the first
--keep cells with a value (coordinate -> value)."""
import argparse
import json
import sys

import openpyxl


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("file")
    ap.add_argument("--keep", type=int, default=200)
    args = ap.parse_args()
    book = openpyxl.load_workbook(args.file)
    sheets = []
    for ws in book.worksheets:
        cells, count, not_text, last = {}, 0, 0, None
        for row in ws.iter_rows():
            for c in row:
                if c.value is None:
                    continue
                count += 1
                if c.data_type != "s" or c.number_format != "@":
                    not_text += 1
                if len(cells) < args.keep:
                    cells[c.coordinate] = c.value
                last = [c.coordinate, c.value]
        columns = [[d.min, d.max, d.number_format] for d in ws.column_dimensions.values() if d.min]
        sheets.append({"title": ws.title, "maxRow": ws.max_row, "maxColumn": ws.max_column,
                       "count": count, "notText": not_text, "columns": columns,
                       "last": last or ["", ""], "cells": cells})
    json.dump({"sheets": sheets}, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
