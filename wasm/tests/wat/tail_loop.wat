;; sum(n) = n + (n - 1) + ... + 1 by tail calls, in constant space.
(module
  (func (export "sum") (param $n i64) (result i64)
    (return_call $loop (local.get $n) (i64.const 0)))
  (func $loop (param $n i64) (param $acc i64) (result i64)
    (if (result i64) (i64.eqz (local.get $n))
      (then (local.get $acc))
      (else (return_call $loop (i64.sub (local.get $n) (i64.const 1))
                               (i64.add (local.get $acc) (local.get $n)))))))
