;; Fixed-width SIMD inside a plugin: the argument's first 16 bytes, each
;; lowered by 32 (ASCII lower case to upper case).
(module
  (import "quorel_env" "wasm_minimal_protocol_write_args_to_buffer" (func $write (param i32)))
  (import "quorel_env" "wasm_minimal_protocol_send_result_to_host" (func $send (param i32 i32)))
  (memory (export "memory") 1)
  (func (export "upper16") (param $length i32) (result i32)
    (call $write (i32.const 0))
    (v128.store (i32.const 0)
      (i8x16.sub (v128.load (i32.const 0)) (i8x16.splat (i32.const 32))))
    (call $send (i32.const 0) (local.get $length))
    (i32.const 0)))
