kvo_add_fuzz(web mht_decode LIBS kvo_platform_web)
