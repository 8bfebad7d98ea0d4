"""run_e2e.py - runs the end-to-end tests (every tests/e2e/test_*.py) against one program.

    run_e2e.py --program sdl|wine --binary PATH --xwin PATH --demo DIR [--screenshots DIR]
               [--wineprefix DIR] [--packages DIR] [--test ID ...] [-k PATTERN]
    run_e2e.py --list                      prints the id of every test, one a line
    run_e2e.py --make-wineprefix DIR       makes (anew) the Wine prefix that --wineprefix names

CTest runs each test as an entry of its own (--test), all of a run's Wine tests starting
from one prefix made once (--make-wineprefix) and copied for each.
"""

import os
import shutil
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "support"))

import harness  # noqa: E402


def all_tests(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from all_tests(item)
        else:
            yield item


def discover(loader=None):
    loader = loader or unittest.TestLoader()
    return loader.discover(HERE, pattern="test_*.py", top_level_dir=HERE)


def main(argv):
    if argv[:1] == ["--list"]:
        for test in all_tests(discover()):
            print(test.id())
        return 0
    if argv[:1] == ["--make-wineprefix"] and len(argv) == 2:
        shutil.rmtree(argv[1], ignore_errors=True)
        xserver = harness.XServer()
        try:
            harness.make_wine_prefix(os.path.abspath(argv[1]),
                                     dict(os.environ, DISPLAY=xserver.display))
        finally:
            xserver.stop()
        return 0

    rest = harness.run(argv)
    loader = unittest.TestLoader()
    names = [rest[i + 1] for i, a in enumerate(rest) if a == "--test" and i + 1 < len(rest)]
    patterns = [rest[i + 1] for i, a in enumerate(rest) if a == "-k" and i + 1 < len(rest)]
    if patterns:
        loader.testNamePatterns = ["*%s*" % p for p in patterns]
    suite = loader.loadTestsFromNames(names) if names else discover(loader)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    failed = len(result.failures) + len(result.errors)
    print("%d passed, %d failed" % (result.testsRun - failed - len(result.skipped), failed))
    return 0 if result.wasSuccessful() and result.testsRun > 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
