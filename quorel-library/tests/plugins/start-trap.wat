;; Its start function traps, so no instance can be made.
(module
  (memory (export "memory") 1)
  (func $start unreachable)
  (start $start)
  (func (export "run") (result i32) (i32.const 0)))
