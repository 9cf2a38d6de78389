# Cases of the command line whose sources are written into the build tree:
# `cli_case(group mode name source expected [ARG ...])` runs `quorel-compile
# --mode` on the source (with the further arguments) and matches its output;
# `cli_error(group name source message at [hint])` expects one error at
# column `at` of the first line, with its hint when given. Tests are named
# group-name.
function(cli_case group mode name source expected)
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${group}-cases/${name}.qrl)
  file(WRITE ${file} "${source}\n")
  add_test(NAME ${group}-${name} COMMAND quorel-compile-bin --${mode} ${file} ${ARGN})
  set_tests_properties(${group}-${name} PROPERTIES PASS_REGULAR_EXPRESSION "${expected}")
endfunction()
function(cli_error group name source message at)
  string(REGEX REPLACE "([][().|*+?^$])" "\\\\\\1" message "${message}")
  set(expected "^error: ${message}\n  at document.qrl:1:${at}\n")
  if(ARGC GREATER 5)
    string(REGEX REPLACE "([][().|*+?^$])" "\\\\\\1" hint "${ARGV5}")
    string(APPEND expected "  hint: ${hint}\n")
  endif()
  cli_case(${group} eval ${name} "${source}" "${expected}$")
endfunction()

# The data group: the data-loading functions on inline bytes and on files
# attached under media/ (written into the build tree).
set(data_files ${CMAKE_CURRENT_BINARY_DIR}/data-files)
function(data_file name content)
  file(WRITE ${data_files}/${name} "${content}")
endfunction()
# A file of the given bytes (decimal, separated by semicolons).
function(data_file_bytes name)
  set(content "")
  foreach(byte ${ARGN})
    string(ASCII ${byte} char)
    string(APPEND content "${char}")
  endforeach()
  file(WRITE ${data_files}/${name} "${content}")
endfunction()
# `data_value(name source text [ARG ...])`: the source `#repr(...)` shows the
# text.
function(data_value name source text)
  string(REGEX REPLACE "([][().|*+?^$])" "\\\\\\1" text "${text}")
  cli_case(data eval ${name} "${source}" "^(sequence\\()?\\[${text}\\]" ${ARGN})
endfunction()
# `data_error(name source message location [ARG ...])`: one error at the
# location ("document.qrl:1:N" or a data file's "media/NAME:L:C").
function(data_error name source message location)
  string(REGEX REPLACE "([][().|*+?^$])" "\\\\\\1" message "${message}")
  cli_case(data eval ${name} "${source}" "^error: ${message}\n  at ${location}\n$" ${ARGN})
endfunction()
function(data_warning name source message at hint)
  string(REGEX REPLACE "([][().|*+?^$])" "\\\\\\1" message "${message}")
  string(REGEX REPLACE "([][().|*+?^$])" "\\\\\\1" hint "${hint}")
  cli_case(data eval ${name} "${source}" "warning: ${message}\n  at document.qrl:1:${at}\n  hint: ${hint}\n")
endfunction()
set(media_png --file media/img.png=${CMAKE_SOURCE_DIR}/tests/documents/green.png)
file(SIZE ${CMAKE_SOURCE_DIR}/tests/documents/green.png png_size)

# JSON: numbers, errors at the bytes and inside a file, the nesting budget.
data_value(json-numbers [=[#repr(json(bytes("[1, 1.0, -5, 18446744073709551615]")))]=]
  "(1, 1.0, -5, 1.8446744073709552e19)")
data_error(json-bytes-error [=[#json(bytes("{\"a\": }"))]=]
  "failed to parse JSON (expected a value at line 1 column 7 at 1:7)" document.qrl:1:7)
data_file(d.json "{\"a\": }")
data_error(json-file-error [=[#json("media/d.json")]=]
  "failed to parse JSON (expected a value at line 1 column 7)" media/d.json:1:7
  --file media/d.json=${data_files}/d.json)
data_value(json-127-deep [=[#repr(json(bytes("[" * 127 + "]" * 127)).len())]=] "1")
data_error(json-128-deep [=[#json(bytes("[" * 128 + "]" * 128))]=]
  "failed to parse JSON (recursion limit exceeded at line 1 column 128 at 1:128)" document.qrl:1:7)
data_error(json-trailing [=[#json(bytes("{} x"))]=]
  "failed to parse JSON (trailing characters at line 1 column 4 at 1:4)" document.qrl:1:7)
data_error(json-empty [=[#json(bytes(""))]=]
  "failed to parse JSON (unexpected end of data at line 1 column 1 at 1:1)" document.qrl:1:7)
# The cause never quotes the input: a bad escape after 5 MB stays short.
data_error(json-huge-bad-escape [=[#json(bytes("\"" + "x" * 5000000 + "\\q\""))]=]
  "failed to parse JSON (invalid string at line 1 column 5000002 at 1:5000002)" document.qrl:1:7)
data_value(json-decode [=[#repr(json.decode("[1]"))]=] "(1,)")
data_warning(json-decode-warns [=[#json.decode("[1]")]=]
  "`json.decode` is deprecated, directly pass bytes to `json` instead" 7 "it will be removed in Quorel 0.15.0")
data_value(json-encode [=[#repr(json.encode((a: 1, b: (1.5, none, calc.inf)), pretty: false) == "{\"a\":1,\"b\":[1.5,null,null]}")]=]
  "true")

# read: text, bytes, and a file that is no UTF-8.
data_file(t.txt "café\n")
data_value(read-text [=[#repr(read("media/t.txt") == read("media/t.txt", encoding: "utf8"))]=] "true"
  --file media/t.txt=${data_files}/t.txt)
data_error(read-png [=[#read("media/img.png")]=]
  "failed to convert to string (file is not valid utf-8 in media/img.png:1:1)" document.qrl:1:7 ${media_png})
data_value(read-png-bytes [=[#repr(read("media/img.png", encoding: none).len())]=] "${png_size}" ${media_png})
data_error(read-latin1 [=[#read("media/t.txt", encoding: "latin1")]=]
  "expected \"utf8\" or none" document.qrl:1:32 --file media/t.txt=${data_files}/t.txt)

# YAML: the reader's syntax errors at their character columns, one document,
# bounded aliases.
data_error(yaml-two-documents [=[#yaml(bytes("a\n---\nb\n"))]=]
  "failed to parse YAML (deserializing from YAML containing more than one document is not supported)"
  document.qrl:1:7)
data_error(yaml-open-flow [=[#yaml(bytes("a: 1\nb: [1, 2\nc: 3"))]=]
  "failed to parse YAML (end of sequence flow not found at 3:2)" document.qrl:1:7)
data_error(yaml-unclosed [=[#yaml(bytes("[1, 2"))]=]
  "failed to parse YAML (end of sequence flow not found at 1:6)" document.qrl:1:7)
data_error(yaml-alias-bomb [=[#yaml(bytes("a: &a [x, x, x, x, x, x, x, x, x]\nb: &b [*a, *a, *a, *a, *a, *a, *a, *a, *a]\nc: &c [*b, *b, *b, *b, *b, *b, *b, *b, *b]\nd: &d [*c, *c, *c, *c, *c, *c, *c, *c, *c]\ne: &e [*d, *d, *d, *d, *d, *d, *d, *d, *d]\nf: &f [*e, *e, *e, *e, *e, *e, *e, *e, *e]\ng: &g [*f, *f, *f, *f, *f, *f, *f, *f, *f]\nh: &h [*g, *g, *g, *g, *g, *g, *g, *g, *g]\ni: &i [*h, *h, *h, *h, *h, *h, *h, *h, *h]\n"))]=]
  "failed to parse YAML (repetition limit exceeded)" document.qrl:1:7)
data_error(bibliography-columns [=[#bibliography(bytes("\u{e9}\u{e9}\u{e9}: x: y"))]=]
  "failed to parse YAML (illegal map value at 1:7)" document.qrl:1:15)

# TOML: the reader's region, the pretty layout of arrays.
data_error(toml-redefined [=[#toml(bytes("a = 1\na = 2"))]=]
  "failed to parse TOML (Error while parsing key-value pair: cannot redefine existing integer 'a' at 2:5)"
  document.qrl:1:7)
data_value(toml-encode [=[#repr(toml.encode((a: none, n: (1, 2, 3))) == "n = [\n    1,\n    2,\n    3,\n]\n")]=]
  "true")
data_value(toml-encode-flat [=[#repr(toml.encode((n: (1, 2, 3)), pretty: false) == "n = [1, 2, 3]\n")]=] "true")

# CBOR: the reader's debug form at the bytes, the shortest floats written.
data_value(cbor-int [=[#repr(cbor(bytes((0x18, 0x64))))]=] "100")
data_value(cbor-half [=[#repr(cbor(bytes((0xF9, 0x3C, 0x00))))]=] "1.0")
data_value(cbor-big-unsigned [=[#repr(cbor(bytes((0x1B,) + (0xFF,) * 8)))]=] "1.8446744073709552e19")
data_value(cbor-bignum [=[#repr(cbor(bytes((0xC2, 0x42, 0x01, 0x00))))]=] "256")
data_error(cbor-tag [=[#cbor(bytes((0xC1, 0x01)))]=]
  "failed to parse CBOR (Semantic(None, \"invalid type: enum, expected a Quorel value\"))" document.qrl:1:7)
data_value(cbor-256-deep [=[#repr(type(cbor(bytes((0x81,) * 256 + (0,)))))]=] "array")
data_error(cbor-257-deep [=[#cbor(bytes((0x81,) * 257 + (0,)))]=]
  "failed to parse CBOR (RecursionLimitExceeded)" document.qrl:1:7)
data_error(cbor-empty [=[#cbor(bytes(()))]=] "failed to parse CBOR (Io(unexpected end of input))" document.qrl:1:7)
data_value(cbor-encode [=[#repr((array(cbor.encode(1.5)), array(cbor.encode(-1)), array(cbor.encode(0.1)).len(), array(cbor.encode(0.1)).first()))]=]
  "((249, 62, 0), (32,), 9, 251)")
data_value(cbor-round-trip [=[#repr(cbor(cbor.encode((b: 1, a: 1pt))))]=] "(b: 1, a: \"1pt\")")
data_error(cbor-decode-string [=[#cbor.decode("x")]=] "expected bytes, found string" document.qrl:1:14)
data_warning(cbor-decode-warns [=[#cbor.decode(bytes((1,)))]=]
  "`cbor.decode` is deprecated, directly pass bytes to `cbor` instead" 7 "it will be removed in Quorel 0.15.0")

# CSV: records, quotes, dictionary rows, and errors that name the record.
data_value(csv-rows [=[#repr(csv(bytes("a,b\n1,2\n")))]=] "((\"a\", \"b\"), (\"1\", \"2\"))")
data_value(csv-dictionary-rows [=[#repr(csv(bytes("a,b\n1,2\n"), row-type: dictionary))]=] "((a: \"1\", b: \"2\"),)")
data_error(csv-unequal [=[#csv(bytes("a,b\n1,2,3"))]=]
  "failed to parse CSV (found 3 instead of 2 fields in line 2 at 2:1)" document.qrl:1:6)
data_error(csv-unequal-dictionary [=[#csv(bytes("a,b\n1,2,3"), row-type: dictionary)]=]
  "failed to parse CSV (found 3 instead of 2 fields in line 2 at 2:1)" document.qrl:1:6)
data_error(csv-records-not-lines [=[#csv(bytes("a,b\n\"x\ny\",2\n1,2,3"))]=]
  "failed to parse CSV (found 3 instead of 2 fields in line 3 at 4:1)" document.qrl:1:6)
data_file(t.csv "a,b\n\"x\ny\",2\n1,2,3")
data_error(csv-file-unequal [=[#csv("media/t.csv")]=]
  "failed to parse CSV (found 3 instead of 2 fields in line 3)" media/t.csv:4:1 --file media/t.csv=${data_files}/t.csv)
data_error(csv-not-utf8 [=[#csv(bytes((97, 10, 98, 10, 255, 10)))]=]
  "failed to parse CSV (file is not valid utf-8 at 3:1)" document.qrl:1:6)
data_file_bytes(u.csv 97 10 98 10 255 10)
data_error(csv-file-not-utf8 [=[#csv("media/u.csv")]=]
  "failed to parse CSV (file is not valid utf-8 in media/u.csv:3:1)" document.qrl:1:6
  --file media/u.csv=${data_files}/u.csv)
data_error(csv-open-quote [=[#csv(bytes("a,\"b"))]=] "failed to parse CSV (unterminated quoted field at 1:3)" document.qrl:1:6)
data_value(csv-quoted [=[#repr(csv(bytes("\"x,\ny\"\"z\",w")) == (("x,\ny\"z", "w"),))]=] "true")
data_value(csv-spaces-kept [=[#repr(csv(bytes(" a , b ")))]=] "((\" a \", \" b \"),)")
data_value(csv-terminators [=[#repr(csv(bytes("a\rb\r\n\n\nc\n")))]=] "((\"a\",), (\"b\",), (\"c\",))")
data_value(csv-repeated-header [=[#repr(csv(bytes("k,k\n1,2"), row-type: dictionary))]=] "((k: \"2\"),)")
data_value(csv-empty [=[#repr(csv(bytes("")))]=] "()")
data_value(csv-semicolons [=[#repr(csv(bytes("a;b,c"), delimiter: ";"))]=] "((\"a\", \"b,c\"),)")
data_error(csv-delimiter-two [=[#csv(bytes("a"), delimiter: "ab")]=] "expected exactly one character" document.qrl:1:29)
data_error(csv-delimiter-ascii [=[#csv(bytes("a"), delimiter: "é")]=] "delimiter must be an ASCII character" document.qrl:1:29)
data_error(csv-delimiter-int [=[#csv(bytes("a"), delimiter: 1)]=] "expected string, found integer" document.qrl:1:29)
data_error(csv-row-type-str [=[#csv(bytes("a"), row-type: str)]=] "expected `array` or `dictionary`" document.qrl:1:28)
data_error(csv-row-type-string [=[#csv(bytes("a"), row-type: "array")]=] "expected type, found string" document.qrl:1:28)
data_value(csv-decode [=[#repr(csv.decode("a,b"))]=] "((\"a\", \"b\"),)")
data_warning(csv-decode-warns [=[#csv.decode("a,b")]=]
  "`csv.decode` is deprecated, directly pass bytes to `csv` instead" 6 "it will be removed in Quorel 0.15.0")
