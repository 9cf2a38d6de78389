;; Calls the host, which reads and writes this module's memory and calls
;; back into it.
(module
  (import "env" "bump" (func $bump (param i32) (result i32)))
  (memory (export "memory") 1)
  (func (export "twice") (param i32) (result i32) (i32.mul (local.get 0) (i32.const 2)))
  (func (export "run") (param i32) (result i32)
    (i32.store (local.get 0) (i32.const 40))
    (i32.add (call $bump (local.get 0)) (i32.load (local.get 0)))))
