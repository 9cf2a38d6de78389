#!/usr/bin/env python3
"""Runs scripts/check-rules on small trees made for each case."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check-rules")

EDGES = """\
quorel-utils:
quorel-library: quorel-utils ; fmt re2 lcms2
quorel-eval: quorel-library
"""

# A tree that keeps every rule: the library uses utils, eval uses the library,
# and the library's text area includes foundations (below it).
BASE = {
    "quorel-utils/CMakeLists.txt": "quorel_library(NAME quorel-utils DEPS Threads::Threads)\n",
    "quorel-utils/include/quorel/utils/handle.hpp": "#include <cstdint>\n",
    "quorel-library/CMakeLists.txt":
        "pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)\n"
        "pkg_check_modules(COLOUR REQUIRED IMPORTED_TARGET\n  lcms2)\n"
        "quorel_library(NAME quorel-library\n  DEPS quorel-utils fmt::fmt Threads::Threads\n"
        "  COMMON_HEADERS <quorel/utils/handle.hpp> TEST_HEADERS <quorel/text/text.hpp>)\n"
        "target_link_libraries(quorel-library PRIVATE PkgConfig::RE2 ${COLOUR_LINK_LIBRARIES})\n",
    "quorel-library/include/quorel/foundations/value.hpp": '#include "quorel/utils/handle.hpp"\n',
    "quorel-library/include/quorel/math/equation.hpp": "",
    "quorel-library/include/quorel/text/text.hpp": '#include "quorel/foundations/value.hpp"\n',
    "quorel-library/src/text/shaping/run.cpp": '#include "../private.hpp"\n',
    "quorel-library/src/text/private.hpp": "",
    "quorel-library/src/math/frac.cpp": '#include "text/private.hpp"\n',
    "quorel-eval/CMakeLists.txt":
        "quorel_library(NAME quorel-eval DEPS quorel-library TEST_DEPS quorel-utils)\n"
        "# target_link_libraries(quorel-eval PRIVATE quorel-utils) is only a comment\n"
        "target_link_libraries(quorel-eval-tests PRIVATE quorel-utils)\n",
    "quorel-eval/src/eval.cpp": "#include <quorel/text/text.hpp>\n#include <vector>\n",
    # Test binaries may use more than their library.
    "quorel-eval/tests/eval_test.cpp": '#include "quorel/utils/handle.hpp"\n',
    "quorel-library/tests/up_test.cpp": '#include "quorel/math/equation.hpp"\n',
    # The front end: main uses the editor, the editor its model; what only
    # looks like an import (in a comment, a template text, after a regular
    # expression with a quote) is no edge back.
    "frontend/src/main.ts":
        'import { edit } from "./editor/index"\nimport "./style.css?raw"\nimport { zip } from "fflate"\n'
        'export const start = () => import("./editor/model.js")\n',
    "frontend/src/editor/index.ts":
        'export * from "./model"\nexport { type Shape } from "./shape"\n'
        'export const edit = (s: string) => s.replace(/["`]/g, "") / 2\n',
    "frontend/src/editor/model.ts":
        '// import { edit } from "./index"\n'
        'export const source = `\nimport { edit } from "./index"\n${"import(\'../main\')"}`\n'
        'export const ratio = 3 / 4 // import("../main")\n',
    "frontend/src/editor/shape.ts": 'export type Shape = "round"\n',
    "frontend/tests/unit/model.test.ts": 'import { source } from "../../src/editor/model"\n',
}


def run(changes, allow=""):
    """Writes BASE with `changes` (path -> text, None deletes) and runs the check."""
    files = dict(BASE)
    files.update(changes)
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            if text is None:
                continue
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        rules = os.path.join(root, "scripts", "rules")
        os.makedirs(rules)
        with open(os.path.join(rules, "library-edges.txt"), "w") as f:
            f.write(EDGES)
        with open(os.path.join(rules, "area-order-allow.txt"), "w") as f:
            f.write(allow)
        done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
        return done.returncode, done.stdout


class CheckRulesTest(unittest.TestCase):
    def assert_each_fails_once(self, cases):
        """Each (name, changes, fault) case fails with that one fault."""
        for name, changes, expected in cases:
            with self.subTest(name):
                code, out = run(changes)
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)
                self.assertIn("house rules: 1 fault(s)", out)

    def test_a_tree_that_keeps_the_rules_passes(self):
        # A build tree's copies are no library folders.
        code, out = run({"build-address/x/CMakeLists.txt": "quorel_library(NAME not-ours)\n"})
        self.assertEqual(code, 0, out)
        self.assertEqual(out.count("\n"), 1, out)
        self.assertIn("house rules: ok", out)

    def test_unlisted_library_edges_fail_naming_file_and_include(self):
        cases = [
            ("link through DEPS",
             {"quorel-utils/CMakeLists.txt":
                  "quorel_library(NAME quorel-utils DEPS quorel-eval)\n"},
             "quorel-utils/CMakeLists.txt: quorel-utils links quorel-eval"),
            ("link through target_link_libraries",
             {"quorel-library/CMakeLists.txt":
                  "quorel_library(NAME quorel-library DEPS quorel-utils)\n"
                  "target_link_libraries(quorel-library\n  PUBLIC quorel-eval)\n"},
             "quorel-library/CMakeLists.txt: quorel-library links quorel-eval"),
            ("package through an imported target",
             {"quorel-utils/CMakeLists.txt":
                  "pkg_check_modules(Z REQUIRED IMPORTED_TARGET zlib)\n"
                  "quorel_library(NAME quorel-utils DEPS PkgConfig::Z)\n"},
             "quorel-utils/CMakeLists.txt: quorel-utils links zlib, an edge quorel-utils -> zlib"),
            ("package through a found library",
             {"quorel-eval/CMakeLists.txt":
                  "find_library(GIF_LIBRARY gif REQUIRED)\n"
                  "quorel_library(NAME quorel-eval DEPS quorel-library ${GIF_LIBRARY})\n"},
             "quorel-eval/CMakeLists.txt: quorel-eval links gif"),
            ("a link the check cannot trace",
             {"quorel-eval/CMakeLists.txt":
                  "quorel_library(NAME quorel-eval DEPS quorel-library ${SOMEWHERE})\n"},
             "quorel-eval links ${SOMEWHERE}, which the check cannot trace"),
            ("a library folder without a row",
             {"src/shell/CMakeLists.txt": "quorel_library(NAME tarvel-shell)\n"},
             "src/shell/CMakeLists.txt: the library folder src/shell has no row"),
            ("quoted include in a source",
             {"quorel-library/src/text/up.cpp": '#include "quorel/eval/eval.hpp"\n',
              "quorel-eval/include/quorel/eval/eval.hpp": ""},
             "quorel-library/src/text/up.cpp: includes quorel/eval/eval.hpp of quorel-eval"),
            ("angled include in a public header",
             {"quorel-eval/include/quorel/eval/eval.hpp": "#include <quorel/utils/handle.hpp>\n"},
             "quorel-eval/include/quorel/eval/eval.hpp: includes quorel/utils/handle.hpp "
             "of quorel-utils"),
        ]
        self.assert_each_fails_once(cases)

    def test_front_end_circles_and_citations_fail(self):
        cases = [
            ("a circle of types only",
             {"frontend/src/editor/shape.ts": 'import type { edit } from "./index"\nexport type Shape = 1\n'},
             "frontend/src/editor/index.ts: is one of 2 files that import one another "
             "(an import circle; one round: editor/index.ts -> editor/shape.ts -> editor/index.ts)"),
            ("a circle through a lazy import and a folder's index",
             {"frontend/src/editor/model.ts": 'export const back = async () => (await import("../main")).start\n'},
             "one of 3 files that import one another "
             "(an import circle; one round: editor/index.ts -> editor/model.ts -> main.ts -> editor/index.ts)"),
            ("a file that imports itself",
             {"frontend/src/editor/shape.ts": 'export { type Shape } from "./shape.js"\n'},
             "frontend/src/editor/shape.ts: imports itself"),
            ("a message that cites a section of req.md",
             {"frontend/src/editor/shape.ts": 'throw new Error("no shape (req.md §4)")\n'},
             "frontend/src/editor/shape.ts:1: cites req.md"),
            ("a test that expects such a message",
             {"frontend/tests/unit/model.test.ts": '\nexpect(f).toThrow("(req.md §4)")\n'},
             "frontend/tests/unit/model.test.ts:2: cites req.md"),
        ]
        self.assert_each_fails_once(cases)

    def test_up_includes_fail_unless_listed(self):
        up_public = {"quorel-library/include/quorel/text/text.hpp":
                     '#include "quorel/math/equation.hpp"\n'}
        code, out = run(up_public)
        self.assertEqual(code, 1, out)
        self.assertIn("quorel-library/include/quorel/text/text.hpp: includes "
                      "quorel/math/equation.hpp, an area above its own", out)
        # A private header reached through a relative path counts too.
        up_relative = {"quorel-library/src/text/shaping/run.cpp": '#include "../../math/m.hpp"\n',
                       "quorel-library/src/math/m.hpp": ""}
        code, out = run(up_relative)
        self.assertEqual(code, 1, out)
        self.assertIn("quorel-library/src/text/shaping/run.cpp: includes ../../math/m.hpp", out)

        listed = "# today's lines\nquorel-library/include/quorel/text/text.hpp: quorel/math/equation.hpp\n"
        code, out = run(up_public, allow=listed)
        self.assertEqual(code, 0, out)

    def test_a_listed_up_include_that_is_gone_fails(self):
        code, out = run({}, allow="quorel-library/src/text/private.hpp: quorel/math/equation.hpp\n")
        self.assertEqual(code, 1, out)
        self.assertIn("'quorel-library/src/text/private.hpp: quorel/math/equation.hpp' "
                      "no longer occurs", out)

    def test_a_public_header_that_includes_a_private_file_fails(self):
        cases = [
            ("a relative path into its own src/",
             {"quorel-utils/include/quorel/utils/handle.hpp": '#include "../../../src/table.inc"\n',
              "quorel-utils/src/table.inc": ""},
             "quorel-utils/include/quorel/utils/handle.hpp: a public header includes "
             "quorel-utils/src/table.inc, a file under src/"),
            ("a private header of its own library by its src/ path",
             {"quorel-library/include/quorel/text/text.hpp": '#include "text/private.hpp"\n'},
             "quorel-library/include/quorel/text/text.hpp: a public header includes "
             "quorel-library/src/text/private.hpp, a file under src/"),
        ]
        for name, changes, expected in cases:
            with self.subTest(name):
                code, out = run(changes)
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)
        # A private header may include private files; a public one, public files.
        code, out = run({"quorel-library/src/text/other.hpp": '#include "private.hpp"\n'})
        self.assertEqual(code, 0, out)


if __name__ == "__main__":
    unittest.main()
