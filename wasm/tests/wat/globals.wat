;; Globals exported and not: a host reaches all of them through the instance.
(module
  (global $hidden (mut i32) (i32.const 1))
  (global i64 (i64.const 2))
  (global (export "shown") (mut i32) (i32.const 3))
  (func (export "hidden") (result i32) (global.get $hidden)))
