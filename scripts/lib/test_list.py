#!/usr/bin/env python3
"""Prints "COUNT ALONE" for the list that ctest gives with -N --show-only=json-v1 on stdin: how
many tests the run holds, and 1 when one of them must run with no other test beside it
(RUN_SERIAL), else 0. Then one line "PROCESSORS NAME" for each test: how many of the run's slots
it holds while it runs (its PROCESSORS, 1 when not set).

    ctest --preset debug -N --show-only=json-v1 | test_list.py
"""
import json
import sys


def prop(test, name, default):
    for item in test.get("properties", []):
        if item.get("name") == name:
            return item.get("value")
    return default


def summary(listing):
    tests = listing.get("tests", [])
    alone = any(prop(test, "RUN_SERIAL", False) is True for test in tests)
    processors = [(int(prop(test, "PROCESSORS", 1)), test.get("name", "")) for test in tests]
    return len(tests), int(alone), processors


if __name__ == "__main__":
    count, alone, processors = summary(json.load(sys.stdin))
    print(count, alone)
    for held, name in processors:
        print(held, name)
