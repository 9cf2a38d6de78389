;; Exports that break the call protocol's signature, and one that never ends.
(module
  (memory (export "memory") 1)
  (func (export "f") (param i64))
  (func (export "g") (param i32))
  (func (export "two") (param i32 i32) (result i32) (i32.const 0))
  (func (export "spin") (result i32)
    (loop $again (br $again))
    (i32.const 0)))
