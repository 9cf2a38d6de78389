(module
  (func (export "zeta"))
  (global (export "alpha") i32 (i32.const 1))
  (memory (export "Alpha") 1))
