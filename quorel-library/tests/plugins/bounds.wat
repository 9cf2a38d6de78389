;; One page of memory, and host calls with ranges past its end.
(module
  (import "quorel_env" "wasm_minimal_protocol_write_args_to_buffer" (func $write (param i32)))
  (import "quorel_env" "wasm_minimal_protocol_send_result_to_host" (func $send (param i32 i32)))
  (memory (export "memory") 1)
  ;; The buffer does not fit 8 bytes before the end.
  (func (export "write_far") (param i32) (result i32)
    (call $write (i32.const 0xfff8))
    (i32.const 0))
  ;; The fault is reported, not the error the plugin returns.
  (func (export "write_far_then_fail") (param i32) (result i32)
    (call $write (i32.const 0xfff8))
    (i32.const 1))
  ;; A second request for the arguments writes nothing.
  (func (export "write_twice") (param i32) (result i32)
    (call $write (i32.const 0))
    (call $write (i32.const 0xfff8))
    (call $send (i32.const 0) (local.get 0))
    (i32.const 0))
  (func (export "send_far") (result i32)
    (call $send (i32.const 0xfff0) (i32.const 32))
    (i32.const 0)))
