"""run_e2e.py - runs every tests/e2e/test_*.py against one program.

    run_e2e.py --program sdl|wine --binary PATH --xwin PATH --demo DIR [--screenshots DIR] [-k PATTERN]
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402


def main():
    rest = harness.run(sys.argv[1:])
    here = os.path.dirname(os.path.abspath(__file__))
    loader = unittest.TestLoader()
    patterns = [rest[i + 1] for i, a in enumerate(rest) if a == "-k" and i + 1 < len(rest)]
    if patterns:
        loader.testNamePatterns = ["*%s*" % p for p in patterns]
    suite = loader.discover(here, pattern="test_*.py", top_level_dir=here)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    print("%d passed, %d failed" % (result.testsRun - len(result.failures) - len(result.errors)
                                    - len(result.skipped), len(result.failures) + len(result.errors)))
    return 0 if result.wasSuccessful() and result.testsRun > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
