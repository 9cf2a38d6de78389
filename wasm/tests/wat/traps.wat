;; Traps with their texts, and a start function that traps.
(module
  (type $v (func))
  (table 2 funcref)
  (elem (i32.const 0) $nothing)
  (func $nothing)
  (func (export "div") (param i32 i32) (result i32) (i32.div_s (local.get 0) (local.get 1)))
  (func (export "indirect") (param i32) (call_indirect (type $v) (local.get 0)))
  (func (export "unreachable") (unreachable)))
