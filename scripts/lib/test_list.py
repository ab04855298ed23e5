#!/usr/bin/env python3
"""Prints "COUNT ALONE" for the list that ctest gives with -N --show-only=json-v1 on stdin: how
many tests the run holds, and 1 when one of them must run with no other test beside it
(RUN_SERIAL), else 0.

    ctest --preset debug -N --show-only=json-v1 | test_list.py
"""
import json
import sys


def summary(listing):
    tests = listing.get("tests", [])
    alone = any(
        prop.get("name") == "RUN_SERIAL" and prop.get("value") is True
        for test in tests
        for prop in test.get("properties", [])
    )
    return len(tests), int(alone)


if __name__ == "__main__":
    print(*summary(json.load(sys.stdin)))
