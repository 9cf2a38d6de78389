;; Never ends, unless a budget stops it.
(module
  (func (export "spin") (loop $again (br $again))))
