kvo_add_fuzz(office xlsx_reader LIBS kvo_platform_office)
