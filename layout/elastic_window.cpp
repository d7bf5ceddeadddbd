// The elastic window base.
