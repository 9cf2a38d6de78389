;; State kept in a mutable global: `set` stores its argument's length there,
;; `read` answers it as one byte.
(module
  (import "quorel_env" "wasm_minimal_protocol_send_result_to_host" (func $send (param i32 i32)))
  (memory (export "memory") 1)
  (global $level (mut i32) (i32.const 0))
  (func (export "set") (param i32) (result i32)
    (global.set $level (local.get 0))
    (i32.const 0))
  (func (export "read") (param i32) (result i32)
    (i32.store8 (i32.const 0) (global.get $level))
    (call $send (i32.const 0) (i32.const 1))
    (i32.const 0)))
