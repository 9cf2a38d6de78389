;; A function but no memory.
(module
  (func (export "run") (result i32) (i32.const 0)))
