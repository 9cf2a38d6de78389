;; Exports declared out of order, beside a global and the memory.
(module
  (memory (export "memory") 1)
  (global (export "level") i32 (i32.const 1))
  (func (export "zeta") (result i32) (i32.const 0))
  (func (export "alpha") (result i32) (i32.const 0)))
