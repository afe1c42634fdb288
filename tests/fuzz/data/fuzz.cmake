kvo_add_fuzz(data cds_binary LIBS kvo_platform_data)
kvo_add_fuzz(data cds_xml LIBS kvo_platform_data)
