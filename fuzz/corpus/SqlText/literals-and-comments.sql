update GN_NOTAS set TEM_NOTA = E'it\'s', DES_NOT1 = $t$a;b$t$ where FOR_NOTA = :F::text -- fin
;