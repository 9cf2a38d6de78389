;; Relaxed SIMD, which the engine refuses.
(module
  (memory (export "memory") 1)
  (func (export "run") (param v128) (result v128)
    (i32x4.relaxed_trunc_f32x4_s (local.get 0))))
