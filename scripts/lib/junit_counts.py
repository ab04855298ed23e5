#!/usr/bin/env python3
"""Prints "PASSED FAILED SKIPPED" for a JUnit file that ctest wrote (ctest --output-junit FILE):
a test case with a <failure> element failed, one with <skipped> was skipped (ctest's SKIP exit
code, a disabled test, or one not run), every other one passed.

    junit_counts.py FILE
"""
import sys
import xml.etree.ElementTree as ET


def counts(path):
    passed = failed = skipped = 0
    for case in ET.parse(path).getroot().iter("testcase"):
        if case.find("failure") is not None or case.find("error") is not None:
            failed += 1
        elif case.find("skipped") is not None:
            skipped += 1
        else:
            passed += 1
    return passed, failed, skipped


if __name__ == "__main__":
    print(*counts(sys.argv[1]))
