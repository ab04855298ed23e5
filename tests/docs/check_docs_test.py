#!/usr/bin/env python3
"""The docs' check on made-up source trees: every kind of fault is reported, a sound tree is not."""

import contextlib
import io
import os
import stat
import tempfile
import unittest
from unittest import mock

import check_docs

LISTED = {"e2e.gui_game", "package.installed"}

SOUND_README = """# A project

## Where to read more

- [Playing](docs/playing.md#the-demo), [a heading of its own](#where-to-read-more)
- ![Picture](docs/screenshots/a.png) made by `scripts/pictures`, pages in `packaging/man/*.md`
- any script's usage: `scripts/NAME --help`
- the tests e2e.gui_game and package.installed, the game tests (`ctest -R e2e.gui`)
"""

SOUND_PLAYING = """# Playing

## The demo

```
# not a heading, in a fence
```
Back to the [README](../README.md).
"""

GOOD_SCRIPT = "#!/bin/sh\n# Makes pictures.\n#   scripts/pictures [--no-build]\n" \
    "case \"$1\" in --help) sed -n '3p' \"$0\" | cut -c2-; exit 0 ;; esac\nexit 3\n"


class Tree:
    """A source tree of a README, one guide, one manual page and one script."""

    def __init__(self, folder):
        self.folder = folder
        self.write("README.md", SOUND_README)
        self.write("docs/playing.md", SOUND_PLAYING)
        self.write("docs/screenshots/a.png", "")
        self.write("packaging/man/Zantor.1.md", "# NAME\n\nZantor\n")
        self.write("scripts/pictures", GOOD_SCRIPT, executable=True)

    def write(self, name, text, executable=False):
        path = os.path.join(self.folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        if executable:
            os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)

    def append(self, name, text):
        with open(os.path.join(self.folder, name), "a", encoding="utf-8") as f:
            f.write(text)

    def check(self, left_out=()):
        """The check's status and report, with ctest's list replaced by LISTED."""
        out = io.StringIO()
        argv = ["check_docs.py", self.folder, self.folder, "--left-out", *left_out]
        with mock.patch.object(check_docs, "ctest_names", return_value=LISTED), \
                contextlib.redirect_stdout(out):
            status = check_docs.main(argv)
        return status, out.getvalue()


class CheckDocsTest(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.TemporaryDirectory()
        self.tree = Tree(self.temp.name)

    def tearDown(self):
        self.temp.cleanup()

    def test_a_sound_tree_passes(self):
        status, report = self.tree.check()
        self.assertEqual(status, 0, report)
        self.assertIn("1 scripts, 3 test names: 0 faults", report)

    def test_each_fault_is_reported(self):
        cases = [
            ("README.md", "[Gone](docs/operating.md)\n", "no docs/operating.md"),
            ("README.md", "[Gone](docs/playing.md#no-such)\n", "no heading #no-such"),
            ("docs/playing.md", "[Here](#not-a-heading)\n", "no heading #not-a-heading"),
            ("docs/playing.md", "[Fenced](#not-a-heading-in-a-fence)\n", "no heading"),
            ("README.md", "Run `scripts/lib/gone.sh`.\n", "names scripts/lib/gone.sh"),
            ("packaging/man/Zantor.1.md", "See docs/nowhere.md.\n", "names docs/nowhere.md"),
            ("README.md", "Icons in `packaging/icons/*.svg`.\n", "names packaging/icons/*.svg"),
            ("README.md", "The test e2e.gone checks it.\n", "names the test e2e.gone"),
            ("docs/playing.md", "See package.gone.\n", "names the test package.gone"),
            ("README.md", "`ctest -R e2e.gone`\n", "-R e2e.gone selects no test"),
            ("README.md", "[gone]: docs/gone.png\n", "link to docs/gone.png: no docs/gone.png"),
            ("README.md", "x" * 101 + "\n", "101 characters, more than 100"),
            ("README.md", "line\n" * 40, "a section of 46 lines, more than 40"),
            ("README.md", ("## S\n" + "line\n" * 30) * 5, "more than 150"),
        ]
        for name, text, fault in cases:
            with self.subTest(fault=fault):
                with tempfile.TemporaryDirectory() as folder:
                    tree = Tree(folder)
                    tree.append(name, text)
                    status, report = tree.check()
                    self.assertEqual(status, 1, report)
                    self.assertIn(fault, report)

    def test_a_script_without_help_is_reported(self):
        self.tree.write("scripts/pictures", "#!/bin/sh\necho usage >&2\nexit 2\n", executable=True)
        status, report = self.tree.check()
        self.assertEqual(status, 1, report)
        self.assertIn("scripts/pictures --help: status 2: usage", report)

    def test_a_help_without_its_usage_is_reported(self):
        self.tree.write("scripts/pictures", "#!/bin/sh\necho hello\n", executable=True)
        status, report = self.tree.check()
        self.assertEqual(status, 1, report)
        self.assertIn("no usage line naming scripts/pictures", report)

    def test_a_test_left_out_of_this_build_may_be_named_but_not_listed(self):
        self.tree.append("README.md", "The test package.systemd boots a root.\n")
        self.assertEqual(self.tree.check(left_out=["package.systemd"])[0], 0)
        status, report = self.tree.check(left_out=["package.installed"])
        self.assertEqual(status, 1, report)
        self.assertIn("package.installed is listed as left out of this build", report)

    def test_headings_give_renderer_anchors(self):
        cases = [
            ("6. Election at scale, by simulation", "6-election-at-scale-by-simulation"),
            ("Where the demo's windows go", "where-the-demos-windows-go"),
            ("Zantor (`e2e.hostile_zantor`)", "zantor-e2ehostile_zantor"),
        ]
        for heading, anchor in cases:
            with self.subTest(heading=heading):
                self.assertEqual(check_docs.slug(heading), anchor)


if __name__ == "__main__":
    unittest.main()
