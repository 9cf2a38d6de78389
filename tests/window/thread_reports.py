#!/usr/bin/env python3
"""Reads the thread checker's reports of the window program (the files given)
and fails on every one but those made inside WebKit itself.

WebKitGTK and its JavaScript engine are not built with the checker: their
locks (WTF's parking lot) and their allocator hand memory between their own
threads through code it does not see, so what those threads do to their own
memory looks like races. A suppression cannot tell those apart: it hides a
report when any frame of any of its stacks matches, also when the other
access is ours. So a report is let through only when every access in it
(each "Read"/"Write"/"Atomic" stack and its "Previous" one) was made by code
of those two libraries, the checker's own interceptor frames aside; any
report with an access of ours, or of any other library, fails.
"""
import re
import sys

WEBKIT = ('libwebkit2gtk-4.1.so', 'libjavascriptcoregtk-4.1.so')
ACCESS = re.compile(r'^\s*(Previous )?(atomic )?(read|write|Read|Write|Atomic read|Atomic write)\b.*:$')


def accesses(report):
    """The frames of each access stack of a report."""
    stacks, current = [], None
    for line in report.splitlines():
        if ACCESS.match(line):
            current = []
            stacks.append(current)
        elif re.match(r'^\s*#\d+ ', line):
            if current is not None:
                current.append(line.strip())
        else:
            current = None
    return stacks


def made_in_webkit(report):
    stacks = accesses(report)
    if not stacks or not report.startswith('WARNING: ThreadSanitizer: data race'):
        return False
    for frames in stacks:
        own = [f for f in frames if 'libtsan.so' not in f]
        if not own or not any(lib in own[0] for lib in WEBKIT):
            return False
    return True


def main(paths):
    allowed = failed = 0
    for path in paths:
        text = open(path, errors='replace').read()
        for report in re.findall(r'WARNING: ThreadSanitizer:.*?SUMMARY:[^\n]*', text, re.S):
            if made_in_webkit(report):
                allowed += 1
            else:
                failed += 1
                print(f'window: a thread-checker report ({path}):\n{report}\n')
    print(f'window: {allowed} reports inside WebKit let through, {failed} other reports')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
