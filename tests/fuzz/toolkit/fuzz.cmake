kvo_add_fuzz(toolkit keyword_filter LIBS kvo_toolkit)
