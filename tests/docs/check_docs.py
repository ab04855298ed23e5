#!/usr/bin/env python3
"""Checks that what README.md, docs/ and the manual pages name still exists.

  check_docs.py SOURCE_DIR BUILD_DIR [--left-out NAME...]

Fails (status 1, one line per fault) when README.md is longer than a screen per question, a
relative link or its #anchor leads nowhere, a scripts/, docs/ or packaging/ path does not exist
(a part in capitals, such as scripts/NAME, stands for any), a script named does not answer
--help with status 0 and its usage, or a test named (e2e.NAME, package.NAME, docs.NAME) is not
in ctest's list of BUILD_DIR (after "-R ", a pattern that selects one). NAMEs after --left-out
are tests this build leaves out on purpose (the sanitizer builds have no systemd package test);
they must then be missing from the list.
Runs scripts and ctest, so it belongs inside a private namespace (ctest under scripts/privnet).
"""

import glob
import os
import re
import subprocess
import sys

LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)|^\[[^\]]+\]:\s*(\S+)", re.MULTILINE)
PATH = re.compile(r"(?<![\w./-])((?:scripts|docs|packaging)/[\w./*-]*)")
TEST_NAME = re.compile(r"(?<![\w.-])((?:e2e|package|docs)\.[a-z0-9_]+)")
PLACEHOLDER = re.compile(r"^[A-Z][A-Z_]*$")
FENCE = re.compile(r"^\s*(```|~~~)")
HELP_SECONDS = 20
# README answers each question in one screen.
README_LINES, README_WIDTH, README_SECTION_LINES = 150, 100, 40


def doc_files(source):
    files = [os.path.join(source, "README.md")]
    for folder in ("docs", os.path.join("packaging", "man")):
        files += sorted(glob.glob(os.path.join(source, folder, "*.md")))
    return files


def slug(heading):
    """The anchor a Markdown renderer (GitHub's) gives a heading."""
    text = heading.strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    found = set()
    seen = {}
    in_fence = False
    with open(path, encoding="utf-8") as f:
        for line in f:
            if FENCE.match(line):
                in_fence = not in_fence
                continue
            match = None if in_fence else re.match(r"^#{1,6}\s+(.*?)\s*#*\s*$", line)
            if match:
                base = slug(match.group(1))
                count = seen.get(base, 0)
                seen[base] = count + 1
                found.add(base if count == 0 else f"{base}-{count}")
    return found


def check_readme_shape(readme, faults):
    with open(readme, encoding="utf-8") as f:
        lines = f.read().splitlines()
    if len(lines) > README_LINES:
        faults.append(f"README.md: {len(lines)} lines, more than {README_LINES}")
    for number, line in enumerate(lines, 1):
        if len(line) > README_WIDTH:
            faults.append(f"README.md:{number}: {len(line)} characters, more than {README_WIDTH}")
    starts = [i for i, line in enumerate(lines) if line.startswith("## ")] + [len(lines)]
    for start, end in zip([0] + starts[:-1], starts):
        if end - start > README_SECTION_LINES:
            faults.append(f"README.md:{start + 1}: a section of {end - start} lines, more than "
                          f"{README_SECTION_LINES}")


def check_link(source, doc, target, faults):
    if re.match(r"^[a-z][a-z0-9+.-]*:", target):
        return  # http:, https:, mailto: and the like are not ours to check
    file_part, _, anchor = target.partition("#")
    where = os.path.normpath(os.path.join(os.path.dirname(doc), file_part)) if file_part else doc
    shown = os.path.relpath(doc, source)
    if not os.path.exists(where):
        faults.append(f"{shown}: link to {target}: no {os.path.relpath(where, source)}")
        return
    if anchor and where.endswith(".md") and anchor not in anchors(where):
        faults.append(f"{shown}: link to {target}: no heading #{anchor} there")


def check_path(source, doc, path, faults):
    path = path.rstrip(".,:;")
    if not path or path.endswith("/.") or any(PLACEHOLDER.match(p) for p in path.split("/")):
        return
    matches = glob.glob(os.path.join(source, path)) if "*" in path else None
    if matches == [] or (matches is None and not os.path.exists(os.path.join(source, path))):
        faults.append(f"{os.path.relpath(doc, source)}: names {path}, which does not exist")


def script_of(source, path):
    """The script in scripts/ that PATH names, or None for a folder, library or other file."""
    parts = path.rstrip(".,:;/").split("/")
    if len(parts) != 2 or parts[0] != "scripts":
        return None
    full = os.path.join(source, *parts)
    return parts[1] if os.path.isfile(full) and os.access(full, os.X_OK) else None


def check_help(source, script, faults):
    try:
        run = subprocess.run([os.path.join(source, "scripts", script), "--help"], cwd=source,
                             stdin=subprocess.DEVNULL, capture_output=True, text=True,
                             timeout=HELP_SECONDS, check=False)
    except subprocess.TimeoutExpired:
        faults.append(f"scripts/{script} --help: no answer within {HELP_SECONDS} s")
        return
    if run.returncode != 0:
        faults.append(f"scripts/{script} --help: status {run.returncode}: {run.stderr.strip()}")
    elif f"scripts/{script}" not in run.stdout:
        faults.append(f"scripts/{script} --help: no usage line naming scripts/{script}")


def ctest_names(build):
    run = subprocess.run(["ctest", "--test-dir", build, "-N"], capture_output=True, text=True,
                         check=False)
    if run.returncode != 0:
        sys.exit(f"ctest -N in {build} failed: {run.stderr.strip()}")
    return set(re.findall(r"^\s*Test\s+#\d+:\s+(\S+)", run.stdout, re.MULTILINE))


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    source, build = os.path.abspath(argv[1]), os.path.abspath(argv[2])
    left_out = set(argv[4:]) if len(argv) > 3 and argv[3] == "--left-out" else set()
    faults = []
    scripts = set()
    tests = {}
    files = doc_files(source)
    check_readme_shape(files[0], faults)
    for doc in files:
        with open(doc, encoding="utf-8") as f:
            text = f.read()
        for inline, reference in LINK.findall(text):
            check_link(source, doc, inline or reference, faults)
        for path in PATH.findall(text):
            check_path(source, doc, path, faults)
            script = script_of(source, path)
            if script:
                scripts.add(script)
        for match in TEST_NAME.finditer(text):
            # After ctest's -R a name is a pattern: e2e.hostile stands for e2e.hostile_zantor...
            pattern = text[max(0, match.start() - 3):match.start()] == "-R "
            tests.setdefault((match.group(1), pattern), os.path.relpath(doc, source))
    for script in sorted(scripts):
        check_help(source, script, faults)
    listed = ctest_names(build)
    for (name, pattern), doc in sorted(tests.items()):
        if name in left_out:
            if name in listed:
                faults.append(f"{name} is listed as left out of this build, but ctest has it")
        elif pattern and not any(re.search(name, test) for test in listed):
            faults.append(f"{doc}: -R {name} selects no test ctest lists")
        elif not pattern and name not in listed:
            faults.append(f"{doc}: names the test {name}, which ctest does not list")
    for fault in faults:
        print(fault)
    print(f"{len(files)} documents, {len(scripts)} scripts, {len(tests)} test names: "
          f"{len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
