(module
  (memory 64))
