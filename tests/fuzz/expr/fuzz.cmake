kvo_add_fuzz(expr filter_parser LIBS kvo_platform_expr)
