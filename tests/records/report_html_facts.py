#!/usr/bin/python3
"""Prints what an HTML report holds, as one JSON object, for the tests: the
rows of each table (by id) and how many of them are flagged, the SVG charts
and their marks, and every reference to anything outside the page."""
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
        if tag in ("rect", "circle"):
            key = tag + "." + attrs.get("class", "")
            self.marks[key] = self.marks.get(key, 0) + 1

    def handle_endtag(self, tag):
        if tag == "table":
            self.table = None
        if tag == "tbody":
            self.in_body = False
        if tag == "style":
            self.in_style = False

    def handle_data(self, data):
        if self.in_style:
            self.style += data


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        text = f.read()
    facts = Facts()
    facts.feed(text)
    facts.close()
    if re.search(r"url\(|@import", facts.style):
        facts.external.append("style sheet reference")
    print(json.dumps({"tables": facts.tables, "svgs": facts.svgs, "marks": facts.marks,
                      "external": facts.external, "doctype": text.startswith("<!DOCTYPE html>")},
                     ensure_ascii=False, sort_keys=True))


main()
