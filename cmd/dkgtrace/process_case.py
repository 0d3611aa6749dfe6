"""What the process tests of dkgtrace share: a failed expectation, and the main that runs the
case named on the command line (`SCRIPT DKGTRACE CASE [ARGS...]`, each case a function
`case_CASE(dkgtrace, *args)` of the script)."""
import sys


class Failure(Exception):
    pass


def expect(cond, what):
    if not cond:
        raise Failure(what)


def main(doc, namespace):
    """Runs the case; 0 when it holds, 1 with the reason on standard error, 2 for a bad call."""
    cases = {n[len("case_"):]: f for n, f in namespace.items() if n.startswith("case_")}
    if len(sys.argv) < 3 or sys.argv[2] not in cases:
        print(doc, file=sys.stderr)
        return 2
    try:
        cases[sys.argv[2]](sys.argv[1], *sys.argv[3:])
    except Failure as f:
        print(f"{sys.argv[2]}: {f}", file=sys.stderr)
        return 1
    return 0
