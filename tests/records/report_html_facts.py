#!/usr/bin/python3
"""Prints what an HTML report holds, as one JSON object, for the tests: the
rows of each table (by id) and how many of them are flagged, the SVG charts
and their marks, every reference to anything outside the page, the charts'
"нет данных" texts, and the chart texts that clash: that overlap another
text of their chart or reach past its edge. A text's box is judged from its
10-pixel font (0.6 of it a character wide, 8 above the baseline and 2 below)
with a pixel to spare around it."""
import html.parser
import json
import re
import sys


class Facts(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.tables = {}
        self.table = None
        self.in_body = False
        self.svgs = 0
        self.marks = {}
        self.external = []
        self.tags = set()
        self.style = ""
        self.in_style = False
        self.svg_size = None
        self.svg_texts = []
        self.text = None
        self.no_data = 0
        self.clashes = 0

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        self.tags.add(tag)
        for name in ("src", "href", "data", "srcset", "action", "xlink:href"):
            if name in attrs:
                self.external.append(f"{tag} {name}={attrs[name]}")
        if tag in ("script", "link", "iframe", "object", "embed", "img", "base"):
            self.external.append(tag)
        if tag == "style":
            self.in_style = True
        if tag == "table":
            self.table = attrs.get("id", "")
            self.tables[self.table] = {"rows": 0, "flagged": 0}
        if tag == "tbody":
            self.in_body = True
        if tag == "tr" and self.table is not None and self.in_body:
            self.tables[self.table]["rows"] += 1
            if "flagged" in attrs.get("class", "").split():
                self.tables[self.table]["flagged"] += 1
        if tag == "svg":
            self.svgs += 1
            box = [float(v) for v in attrs.get("viewbox", "0 0 0 0").split()]
            self.svg_size = (box[2], box[3])
            self.svg_texts = []
        if tag == "text" and self.svg_size:
            self.text = [float(attrs["x"]), float(attrs["y"]), attrs.get("text-anchor", "start"), ""]
        if tag in ("rect", "circle"):
            key = tag + "." + attrs.get("class", "")
            self.marks[key] = self.marks.get(key, 0) + 1

    def handle_endtag(self, tag):
        if tag == "text" and self.text:
            self.svg_texts.append(self.text)
            if self.text[3] == "нет данных":
                self.no_data += 1
            self.text = None
        if tag == "svg":
            self.clashes += clashes(self.svg_texts, self.svg_size)
            self.svg_size = None
        if tag == "table":
            self.table = None
        if tag == "tbody":
            self.in_body = False
        if tag == "style":
            self.in_style = False

    def handle_data(self, data):
        if self.text is not None:
            self.text[3] += data
        if self.in_style:
            self.style += data


def clashes(texts, size):
    boxes = []
    for x, y, anchor, content in texts:
        width = 6 * len(content)
        left = {"start": x, "middle": x - width / 2, "end": x - width}[anchor]
        boxes.append((left - 1, y - 9, left + width + 1, y + 3))
    found = 0
    for i, (l, t, r, b) in enumerate(boxes):
        if l < 0 or t < 0 or r > size[0] or b > size[1]:
            found += 1
        for l2, t2, r2, b2 in boxes[i + 1:]:
            if l < r2 and l2 < r and t < b2 and t2 < b:
                found += 1
    return found


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        text = f.read()
    facts = Facts()
    facts.feed(text)
    facts.close()
    if re.search(r"url\(|@import", facts.style):
        facts.external.append("style sheet reference")
    print(json.dumps({"tables": facts.tables, "svgs": facts.svgs, "marks": facts.marks,
                      "external": facts.external, "doctype": text.startswith("<!DOCTYPE html>"),
                      "no_data": facts.no_data, "clashes": facts.clashes},
                     ensure_ascii=False, sort_keys=True))


main()
