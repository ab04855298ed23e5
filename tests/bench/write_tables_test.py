"""The figures write_tables.py takes from raw benchmark samples: which median, the CPU share,
start-up rows from stamp files, and that a skipped benchmark keeps its earlier table.

    PYTHONPATH=bench/report python3 tests/bench/write_tables_test.py
"""
import os
import tempfile
import unittest

import write_tables


class Results:
    """A results folder of made-up files: name -> text."""

    def __init__(self, files):
        self._dir = tempfile.TemporaryDirectory()
        self.path = self._dir.name
        for name, text in files.items():
            with open(os.path.join(self.path, name), "w") as f:
                f.write(text)

    def close(self):
        self._dir.cleanup()


def stamps(*ms):
    """startup-KEY.us lines for starts that took MS milliseconds each (from a clock near 2026)."""
    fork = 1767225600000000
    lines = []
    for i, value in enumerate(ms):
        start = fork + i * 10_000_000
        lines.append(f"{start} {start + round(value * 1000)}\n")
    return "".join(lines)


def row(text, label):
    """The cells after LABEL of the table row that starts with it, None if there is none."""
    lines = [line for line in text.splitlines() if line.startswith(f"| {label} |")]
    return lines[0][len(f"| {label} | "):].rstrip(" |").split(" | ") if lines else None


class MedianTest(unittest.TestCase):
    def test_the_lower_middle_of_the_sorted_values(self):
        for values, expected in (([5], 5), ([3, 1, 2], 2), ([4, 1, 3, 2], 2), ([10, 40, 20, 30, 60, 50], 30),
                                 ([7, 7, 1, 7], 7), ([], None)):
            with self.subTest(values=values):
                self.assertEqual(write_tables.median(values), expected)


class CpuShareTest(unittest.TestCase):
    def test_ticks_per_clock_tick_over_wall_seconds(self):
        for ticks, hz, elapsed_ms, digits, expected in (
                (83, 100, 60000, 6, 0.013833),
                (83, 100, 60100, 6, 0.01381),   # elapsed time, not the nominal 60 s
                (250, 250, 2000, 5, 0.5),       # the clock tick rate of the machine, not 100
                (0, 100, 60000, 6, 0.0),
                (None, 100, 60000, 6, None), (5, None, 60000, 6, None), (5, 100, 0, 6, None)):
            with self.subTest(ticks=ticks, hz=hz, elapsed_ms=elapsed_ms):
                self.assertEqual(write_tables.cpu_share(ticks, hz, elapsed_ms, digits), expected)


class SectionsTest(unittest.TestCase):
    def results(self, files):
        r = Results(files)
        self.addCleanup(r.close)
        return r.path

    def test_startup_rows_from_stamps_and_peaks(self):
        path = self.results({
            "startup.txt": "command=made up\nruns=4\n",
            # Each run in whole milliseconds: 16, 15, 17, 15, median 15 (16 from the unrounded ones).
            "startup-launch.us": "0 16999\n0 15000\n0 17999\n0 15500\n",
            # Even counts: the lower middle, 20 ms and 22 MiB (25 ms and 24 MiB the upper one).
            "startup-empty.us": stamps(20.0, 10.0, 25.0, 30.0),
            "startup-empty.kb": "20480\n30720\n24576\n22528\n",
            # One start, the others failed. Kept to 0.1 ms, 20.1 ms, so the ratio agrees with the
            # figures shown: 1.01x (1.00x from the unrounded 20.06).
            "startup-same_Zantor.us": stamps(20.06),
            "startup-same_Zantor.kb": "30720\n",
            "startup-Zantor_after.us": stamps(90.0, 75.0, 120.0),
            "startup-Zantor_after.kb": "40960\n35840\n30720\n",
            # No reference build: no "before" files at all.
        })
        text = write_tables.startup(path)
        self.assertEqual(row(text, "empty Qt dialog"),
                         ["20.0 ms", "1.00x", "-", "10.0 ms", "-", "22.0 MiB", "1.00x", "-"])
        self.assertEqual(row(text, "same widgets as Zantor (floor)"),
                         ["20.1 ms", "1.01x", "1.00x", "20.1 ms", "1.00x", "30.0 MiB", "1.36x", "1.00x"])
        self.assertEqual(row(text, "Zantor, after"),
                         ["90.0 ms", "4.50x", "4.48x", "75.0 ms", "3.73x", "35.0 MiB", "1.59x", "1.17x"])
        self.assertIsNone(row(text, "Zantor, before"))
        self.assertIn("running `true`): 15 ms", text)

    def test_idle_rows_from_tick_counts(self):
        path = self.results({
            "machine.txt": "clk_tck=100\n",
            "idle.txt": "command=made up\nclock_ms_start=1000\nclock_ms_end=61050\n"
                        "zantor10_after_ticks_start=1200\nzantor10_after_ticks_end=1283\n"
                        "kestrune_after_ticks_start=40\nkestrune_after_ticks_end=40\n"
                        "zantor10_before_ticks_start=500\n",   # its end count is missing
        })
        text = write_tables.idle(path)
        self.assertIn("; 60.0 s", text)   # 60.05 s
        # 83 ticks of 10 ms over 60.05 s
        self.assertEqual(row(text, "Zantor, enabled, ten connected idle clients (table full)"),
                         ["-", "- %", "83", "1.382 %"])
        self.assertEqual(row(text, "Kestrune (no timers)"), ["-", "- %", "0", "0.000 %"])

    def test_headless_beside_the_window_of_the_same_build(self):
        path = self.results({
            "machine.txt": "clk_tck=100\n",
            "startup.txt": "command=made up\nruns=2\n",
            "startup-Zantor_after.us": stamps(60.0, 50.0),
            "startup-Zantor_after.kb": "32768\n32768\n",
            "startup-Zantor_headless.us": stamps(15.0, 12.0),
            "startup-Zantor_headless.kb": "4096\n4096\n",
            "idle.txt": "clock_ms_start=0\nclock_ms_end=60000\n"
                        "zantor10_after_ticks_start=100\nzantor10_after_ticks_end=180\n"
                        "zantor10headless_after_ticks_start=10\nzantor10headless_after_ticks_end=40\n",
        })
        text = write_tables.headless(path)
        self.assertIn("2 starts each", text)
        self.assertEqual(row(text, "Zantor: start (window: to mapped; headless: to first line), median"),
                         ["50.0 ms", "12.0 ms", "0.24x"])
        self.assertEqual(row(text, "Zantor: fastest start"), ["50.0 ms", "12.0 ms", "0.24x"])
        self.assertEqual(row(text, "Zantor: peak RSS (VmHWM)"), ["32.0 MiB", "4.0 MiB", "0.12x"])
        self.assertEqual(row(text, "Zantor: idle CPU, ten idle clients (ticks; share of one core)"),
                         ["80; 1.333 %", "30; 0.500 %", "-"])
        # Vorremund was not measured: its cells stay empty.
        self.assertEqual(row(text, "Vorremund: peak RSS (VmHWM)"), ["- MiB", "- MiB", "-"])
        self.assertEqual(row(text, "Vorremund: idle CPU, alone (ticks; share of one core)"), ["-; -", "-; -", "-"])

    def test_daemons_against_the_floor_with_targets_and_sizes(self):
        path = self.results({
            "daemons.txt": "command=made up\nruns=3\ncommit=abc1234\ntoday_commit=151c01b\n",
            # "US VMHWM_KB MAXRSS_KB STATUS": medians 2.0 ms and 4000 KiB for the floor.
            "daemon-floor.txt": "2000 4000 4100 0\n1800 4100 4200 0\n2500 3900 4000 0\n",
            # Within both targets: 1.25x the floor's memory, 1.40x its start.
            "daemon-zantor_server.txt": "2800 5000 5100 0\n2900 5000 5100 0\n2700 5000 5100 0\n",
            # Under 1.3x the floor's memory but not under 6 MiB would miss; this one misses the start.
            "daemon-vorremund_node.txt": "3100 4400 4500 0\n3200 4400 4500 0\n3000 4400 4500 1\n",
            "daemon-zantor_today.txt": "10000 15360 15400 0\n",
            "installed-server.txt": "lan-noughts-crosses-server 1024\n",
            "installed-today.txt": "lan-noughts-crosses 2048\nlibqt6core6 10240\nfonts-dejavu-core 3072\n",
        })
        text = write_tables.daemons(path)
        self.assertEqual(row(text, "floor: UDP socket, sd_notify, one line"),
                         ["abc1234", "2.00 ms", "1.80 ms", "1.00x", "3.9 MiB", "1.00x", "4.0 MiB", "0"])
        self.assertEqual(row(text, "zantor-server"),
                         ["abc1234", "2.80 ms", "2.70 ms", "1.40x", "4.9 MiB", "1.25x", "5.0 MiB", "0"])
        self.assertEqual(row(text, "Zantor --headless"),
                         ["1.0.0 (151c01b)", "10.00 ms", "10.00 ms", "5.00x", "15.0 MiB", "3.84x", "15.0 MiB", "0"])
        # Every exit status seen is shown.
        self.assertEqual(row(text, "vorremund-node")[-1], "0,1")
        self.assertEqual(row(text, "zantor-server: targets"), ["met (1.25x, 4.9 MiB)", "met (1.40x)"])
        self.assertEqual(row(text, "vorremund-node: targets"), ["met (1.10x, 4.3 MiB)", "missed (1.55x)"])
        self.assertIsNone(row(text, "directory-service"))
        self.assertEqual(row(text, "lan-noughts-crosses-server alone"), ["1", "1.0 MiB"])
        self.assertEqual(row(text, "lan-noughts-crosses 1.0.0 (the single package)"), ["3", "15.0 MiB"])
        self.assertIsNone(row(text, "lan-noughts-crosses and lan-noughts-crosses-server"))

    def test_daemons_memory_target_has_a_limit_beside_the_ratio(self):
        path = self.results({
            "daemons.txt": "command=made up\n",
            "daemon-floor.txt": "2000 5000 5000 0\n",
            # 1.26x the floor, but 6.2 MiB: over the 6 MiB limit.
            "daemon-zantor_server.txt": "2000 6300 6300 0\n",
        })
        self.assertEqual(row(write_tables.daemons(path), "zantor-server: targets")[0], "missed (1.26x, 6.2 MiB)")

    def test_relay_share_from_tick_counts(self):
        path = self.results({
            "machine.txt": "clk_tck=250\n",
            "load-think-after.txt": "command=made up\nzantor_ticks_start=100\nzantor_ticks_end=3100\n"
                                    "clock_ms_start=5000\nclock_ms_end=65000\n",
        })
        self.assertEqual(row(write_tables.relay(path), "think 0-300 ms | Zantor CPU, share of one core"),
                         ["-", "20.00 %", "-", "-", "-"])

    def test_scale_rows_from_stamps_counts_and_per_host_samples(self):
        path = self.results({"scale.txt": (
            "runs= 3 3_before\nrmem_default=212992\nclock_ticks=100\n"
            "scale_3_nodes=3\nscale_3_released_ms=1000\nscale_3_first_start_ms=1050\n"
            "scale_3_last_start_ms=1200\nscale_3_master_ms=31200\nscale_3_agreed=1\n"
            "scale_3_settled_ms=56000\nscale_3_kill_ms=57000\nscale_3_failover_ms=84500\n"
            "scale_3_failover_agreed=1\nscale_3_node_peak=3\nscale_3_group_peak=9\n"
            "scale_3_rcvbuf_watcher=0\nscale_3_queue_full_nodes=0\n"
            "scale_3_rcvbuf_before_h001=2\nscale_3_rcvbuf_after_h001=2\n"
            "scale_3_rcvbuf_before_h002=0\nscale_3_rcvbuf_after_h002=5\n"
            "scale_3_rcvbuf_after_h003=1\n"
            "scale_3_rss_kb_h001=10240\nscale_3_rss_kb_h002=20480\nscale_3_rss_kb_h003=15360\n"
            "scale_3_pss_kb_h001=1024\nscale_3_pss_kb_h002=2048\nscale_3_pss_kb_h003=3072\n"
            "scale_3_cpu_ticks_h001=4\nscale_3_cpu_ticks_h002=7\nscale_3_cpu_ticks_h003=5\n"
            "scale_3_before_nodes=3\nscale_3_before_agreed=0\n")})
        text = write_tables.scale(path)
        self.assertIn("rmem_default 212992", text)
        # 0.15 s from the first to the last start, 30 s to Master, 27.5 s failover; 0 + 5 + 1
        # overflows (a host without a count before counts from 0); medians of the hosts.
        self.assertEqual(row(text, "3"), ["0.15", "30.0", "27.5", "yes / yes", "3", "9", "6", "0", "0",
                                          "15.0 / 20.0", "2.0", "0.05 / 0.07 over 55 s"])
        self.assertEqual(row(text, "3 (reference build)")[:5], ["-", "-", "-", "no / no", "-"])

    def test_a_skipped_benchmark_keeps_its_table(self):
        path = self.results({"machine.txt": "nproc=8\nclk_tck=100\n"})
        doc = ("<!-- bench:machine -->\nold machine\n<!-- /bench:machine -->\n"
               "<!-- bench:idle -->\nidle from an earlier run\n<!-- /bench:idle -->\n"
               "<!-- bench:startup -->\nstart-up from an earlier run\n<!-- /bench:startup -->\n")
        text = write_tables.rewrite(path, doc)
        self.assertNotIn("old machine", text)
        self.assertIn("| nproc | 8 |", text)
        self.assertIn("<!-- bench:idle -->\nidle from an earlier run\n<!-- /bench:idle -->", text)
        self.assertIn("<!-- bench:startup -->\nstart-up from an earlier run\n<!-- /bench:startup -->", text)

    def test_scale_counts_each_runs_own_drops_and_the_machine_in_their_steps(self):
        samples = (
            # ms_start ms_end nodes' and watcher's RcvbufErrors, nodes' run-queue wait ns, nodes,
            # the machine's ticks (all, busy, softirq, stolen) and BUSY/ALL per processor.
            "10000 10020 5 50 0 4 1000 100 0 0 50/500,50/500\n"
            # 0.1 s later: 2 and 3 more dropped; 150 of 200 ticks busy, 60 softirq, 20 stolen; the
            # second processor busy all the step; 200 ms of waiting over 4 nodes in 0.1 s.
            "10100 10120 7 53 200000000 4 1200 250 60 20 100/600,150/600\n"
            # A node ended and took its counters along: no drop, no wait, a quiet machine.
            "10200 10220 6 53 150000000 3 1400 270 60 20 110/700,160/700\n")
        path = self.results({
            "scale.txt": "runs= 4\nscale_4_nodes=4\nscale_4_released_ms=10000\n"
                         "scale_4_rss_kb_h001=4096\nscale_4_rss_kb_h002=4096\n"
                         "scale_4_rcvbuf_before_h001=5\nscale_4_rcvbuf_after_h001=7\n"
                         "scale_4_rcvbuf_before_h002=0\nscale_4_rcvbuf_after_h002=0\n"
                         # The watcher host stays from the group before, with its count.
                         "scale_4_rcvbuf_watcher_before=50\nscale_4_rcvbuf_watcher=53\n",
            "scale_4_samples.txt": samples,
        })
        groups, _, where = write_tables.scale(path).partition("Where the kernel queues overflowed")
        self.assertEqual(row(groups, "4")[6:8], ["2", "3"])
        self.assertEqual(row(where, "4"), ["0.1", "2 / 3", "75 %", "30 %", "10 %", "100 %", "500",
                                           "0.1", "75 %", "30 %", "10 %", "100 %", "500"])

    def test_scale_without_drops_shows_the_step_of_the_longest_wait(self):
        path = self.results({
            "scale.txt": "runs= 4\nscale_4_nodes=4\nscale_4_released_ms=10000\n",
            "scale_4_samples.txt": "10000 10000 0 0 0 4 1000 0 0 0 0/500,0/500\n"
                                   "10100 10100 0 0 40000000 4 1200 50 0 0 50/600,0/600\n"
                                   "10200 10200 0 0 40000000 4 1400 0 0 0 50/700,0/700\n",
        })
        where = write_tables.scale(path).partition("Where the kernel queues overflowed")[2]
        self.assertEqual(row(where, "4"), ["none", "0 / 0", "-", "-", "-", "-", "-",
                                           "0.1", "25 %", "0 %", "0 %", "50 %", "100"])

    def test_a_run_of_one_benchmark_keeps_the_machine_table(self):
        path = self.results({"election.md": "| a table |\n"})
        doc = "<!-- bench:machine -->\nold machine\n<!-- /bench:machine -->\n"
        self.assertIn("old machine", write_tables.rewrite(path, doc))


if __name__ == "__main__":
    unittest.main()
