kvo_add_fuzz(office xlsx_reader LIBS kvo_platform_office)
kvo_add_fuzz(office xlsx_parts LIBS kvo_platform_office)
kvo_add_fuzz(office docx_reader LIBS kvo_platform_office)
kvo_add_fuzz(office docx_parts LIBS kvo_platform_office)
